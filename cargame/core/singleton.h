// Single-instance access for the car game's components: a component class T derives from
// Singleton<T> (through engine::Behaviour<T, Singleton<T>>), and T::Instance(app) returns the one
// instance of T in that Application, finding it among the active objects of the loaded scenes on
// first use (on objects active in their hierarchy), or creating an object "_T" with a T when there is none. The cached instance lives in
// the Application (one per device) and counts as missing once destroyed.
//
//   class Logger : public engine::Behaviour<Logger, Marrow::Core::Singletons::Singleton<Logger>> { ... };
//   Logger::Instance(app())->LogInfo("ready");
#pragma once

#include <string>

#include "engine/scene/application.h"

namespace Marrow::Core::Singletons {

// The type's own name without namespaces ("Logger", "CarController").
std::string ShortTypeName(const std::type_info& type);

template <typename T>
class Singleton : public engine::Component {
 public:
  // The single instance of T in `app`; never null (valid within the current callback).
  static T* Instance(engine::Application& app) {
    Statics& statics = app.Statics<Statics>();
    if (T* cached = statics._instance.get()) return cached;
    // Objects active in their hierarchy, whether or not the component itself is enabled (a
    // hidden Logger disables itself and still collects lines).
    std::vector<T*> found;
    for (T* t : app.FindObjectsOfType<T>(true))
      if (t->gameObject().activeInHierarchy()) found.push_back(t);
    if (!found.empty()) {
      statics._instance = engine::Ref<T>(found.front());
      if (found.size() > 1)
        app.log().Error("There is more than one " + ShortTypeName(typeid(T)) + " in the scene.");
    }
    if (!statics._instance) {
      engine::GameObject* object = app.CreateObject("_" + ShortTypeName(typeid(T)));
      statics._instance = engine::Ref<T>(object->AddComponent<T>());
    }
    return statics._instance.get();
  }
  // The instance in the Application whose frame is running.
  static T* Instance() { return Instance(*engine::Application::Current()); }

 private:
  struct Statics {
    engine::Ref<T> _instance;
  };
};

}  // namespace Marrow::Core::Singletons

# glTF 2.0 rooms into environment folders (`torv env import`), read with tinygltf (header only
# from Debian's libtinygltf-dev; its implementation is compiled into gltf_room_reader.cpp).
find_path(TINYGLTF_INCLUDE_DIR tiny_gltf.h REQUIRED)
list(APPEND TORV_ARPLATFORM_SOURCES sim/gltf_room_reader.cpp sim/gltf_importer.cpp)
list(APPEND TORV_ARPLATFORM_TEST_SOURCES sim/gltf_importer_test.cpp)

/*
 * Keeps at most one live session for the component and turns its public settings into the
 * configuration passed to Run. The enable and disable hooks go through the same two methods that
 * callers use, so both routes leave the same state.
 */
#include "arplatform/ar_session_manager.h"

namespace arplatform {

ARWorldTrackingConfiguration ARSessionManager::BuildConfiguration() const {
  ARWorldTrackingConfiguration c;
  c.planeDetection = planeDetection;
  c.worldAlignment = worldAlignment;
  c.isLightEstimationEnabled = isLightEstimationEnabled;
  c.isAutoFocusEnabled = isAutoFocusEnabled;
  c.isSharedExperienceEnabled = isSharedExperienceEnabled;
  return c;
}

void ARSessionManager::EnableFeatures() {
  if (!_session || _session->state() == ARSessionState::Disposed) _session = app().Service<ARSessionFactory>().Create();
  _featuresEnabled = true;
  // A session that is already running is left alone, so settings changed meanwhile are not applied
  // by this call.
  if (_session->state() != ARSessionState::Running) _session->Run(BuildConfiguration());
}

void ARSessionManager::DisableFeatures() {
  _featuresEnabled = false;
  if (_session) _session->Pause();
}

void ARSessionManager::OnEnable() {
  if (manageUsingLifecycle) EnableFeatures();
}

void ARSessionManager::OnDisable() {
  if (manageUsingLifecycle) DisableFeatures();
}

void ARSessionManager::OnDestroy() {
  if (_session) _session->Dispose();
  _session.reset();
  _featuresEnabled = false;
}

}  // namespace arplatform

/*
 * Subscribes to the frames of each session it is told of and passes them to the depth processor,
 * viewport first.
 */
#include "arplatform/framerenderer/render_target_depth_processor.h"

#include "arplatform/ar_session_factory.h"

namespace arplatform {

RenderTargetDepthProcessor::RenderTargetDepthProcessor(engine::Application& app, ARRenderTarget target,
                                                       InterpolationMode mode)
    : _target(std::move(target)), _processor(mode) {
  _created = app.Service<ARSessionFactory>().sessionCreated().Subscribe([this](const std::shared_ptr<ARSession>& s) {
    _frames.Add(s->frameUpdated().Subscribe([this](const ARFrame& frame) {
      // Read again for each frame, so a resized screen is followed; once the camera is gone, the
      // last viewport stays.
      if (_target.valid()) _processor.SetViewport(_target.pixelWidth(), _target.pixelHeight());
      _processor.ProcessFrame(frame);
    }));
  });
}

void RenderTargetDepthProcessor::Dispose() {
  _created.Reset();
  _frames.Clear();
  _processor.Clear();
}

}  // namespace arplatform

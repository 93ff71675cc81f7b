// The presentation pieces of the engine in one include: UI widgets, cameras and renderers, clips,
// curves, the animator stand-in, particles, and the haptics, device and link services.
#pragma once

#include "platform/animation/animation.h"
#include "platform/animation/animator.h"
#include "platform/animation/clip.h"
#include "platform/animation/curve.h"
#include "platform/animation/particles.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/render/screen.h"
#include "platform/services/device_info.h"
#include "platform/services/haptics.h"
#include "platform/services/links.h"
#include "platform/ui/canvas.h"
#include "platform/ui/gui.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_module.h"
#include "platform/ui/widgets.h"

#pragma once

#include "core/SharedMedia.h"
#include "core/ui/InitialBinding.h"

#include <functional>
#include <memory>

class QWidget;

// The registration of the shared-content intake as the root binding runs it (on Android): the
// controller over the source, the notebook dialog over the window, toasts over the window.
InitialBinding::Register shareIntakeRegistration(std::function<QWidget *()> window,
                                                 std::function<std::shared_ptr<SharedMediaSource>()> source);

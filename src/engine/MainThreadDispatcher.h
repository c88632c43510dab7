#pragma once

// The dispatcher lives in common so that the player, which sits beside the engine, shares it.
#include "common/MainThreadDispatcher.h"

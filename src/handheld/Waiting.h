#pragma once
// The waits as the handheld code and the update sequences use them.

#include "net/Waiting.h"

#pragma once
// The waits and the message box as the handheld code and the update sequences use them.

#include "net/Waiting.h"

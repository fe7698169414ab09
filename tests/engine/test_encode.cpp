// (to be written)
#include "support/hook_recorder.hpp"

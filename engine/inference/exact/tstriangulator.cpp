#include "inference/exact/tstriangulator.h"

#include "inference/exact/tsadapter.h"

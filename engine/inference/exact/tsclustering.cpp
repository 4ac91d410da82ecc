#include "inference/exact/tsclustering.h"

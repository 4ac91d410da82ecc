#include "inference/exact/tsclique.h"

#include "inference/exact/tsjointree.h"

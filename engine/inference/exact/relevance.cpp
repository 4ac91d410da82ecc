#include "inference/exact/relevance.h"

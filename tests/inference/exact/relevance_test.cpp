#include "vyntest.h"

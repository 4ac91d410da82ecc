#include "network/simplegraphlayout.h"

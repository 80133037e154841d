#include "StoreGenerator.h"

// core/ZQ7CTTAUServices.cpp
#include "core/ZQ7CTTAUServices.h"

// Defines the table layer's callbacks, empty until the program installs them.
TZQ7TableControlServices TableControlServices;

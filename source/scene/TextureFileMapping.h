#pragma once

// The mapping lists live with the rest of the project document.
#include "project/TextureFileMapping.h"

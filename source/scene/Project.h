#pragma once

// The project document lives with the rest of the document model.
#include "project/Project.h"

#include "ui/main/Form11Placeholders.h"

#include "projector/fscommand_dispatcher.h"

#include "platform/services.hpp"

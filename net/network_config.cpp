#include "net/network_config.h"

NetworkConfig netConfig;

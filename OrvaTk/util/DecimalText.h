// Decimal numbers as text: parseDecimal lives with the other text helpers.
#pragma once

#include "TextUtil.h"

/*
 * Allocates a plane's pixels on first access, even a const one.
 */
#include "screen/plane.h"

void Plane::Make() const { words_.assign(kWords, kBlack); }

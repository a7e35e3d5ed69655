/*
 * Writes and flushes one line per destroyed X, while p is still readable.
 */
#include "x.hpp"

#include <iostream>

X::~X()
{
    std::cout << "Destructor invoked for X object with p = " << p << std::endl;
}

// Shows that a std::vector holds copies of what is pushed into it: the three local X objects
// and the vector's three elements each die separately, the locals first.
#include <vector>

#include "x.hpp"

int main()
{
    // Declared first, so destroyed last: after the three locals below.
    std::vector<X> v;
    X first(1);
    X second(2);
    X third(3);

    // Any lines printed here are copies the library makes and destroys inside push_back,
    // e.g. the old elements left behind when the vector moves to larger storage.
    v.push_back(first);
    v.push_back(second);
    v.push_back(third);

    return 0;
}

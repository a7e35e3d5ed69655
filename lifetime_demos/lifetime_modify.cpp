// Shows that a std::vector's elements are copies: changing the objects after pushing them
// leaves the elements alone, so each dies with the value it was pushed with.
#include <vector>

#include "x.hpp"

int main()
{
    // Declared first, so destroyed last: after the three locals below.
    std::vector<X> v;
    X first(1);
    X second(2);
    X third(3);

    v.push_back(first);
    v.push_back(second);
    v.push_back(third);

    // Only the locals change; the vector's copies keep 1, 2 and 3.
    first.set_p(100);
    second.set_p(200);
    third.set_p(300);

    return 0;
}

#ifndef CONTAINER_DEMOS_X_HPP
#define CONTAINER_DEMOS_X_HPP

// A value class whose destructor announces itself with the value it holds, so that every
// copy's end of life shows on standard output. Nothing else it does writes anything.
// No move operations, on purpose: the vector must copy an X to relocate it, and those copies are the trace.
class X {  // NOLINT(cppcoreguidelines-special-member-functions): no moves, as said above
public:
    explicit X(int value) : p(value) {}
    X(const X&) = default;
    X& operator=(const X&) = default;
    ~X();

    void set_p(int value) { p = value; }

private:
    int p;
};

#endif

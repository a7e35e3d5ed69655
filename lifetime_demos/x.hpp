#ifndef CONTAINER_DEMOS_X_HPP
#define CONTAINER_DEMOS_X_HPP

// A value class whose destructor announces itself with the value it holds, so that every
// copy's end of life shows on standard output. Nothing else it does writes anything.
class X {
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

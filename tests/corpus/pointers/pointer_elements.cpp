// Plain pointers as elements and members: to main's locals, to nothing, to a function, to text
// the trace does not follow.
// listing: state of at (std::vector<int*>): size 2, …: [&x, &y]
// listing: state of named (std::map<std::string, int*>): size 1…: [{"x", &x}]
// listing: value of rule (Rule): {a pointer to "twice", &twice}
#include <iostream>
#include <map>
#include <string>
#include <vector>

int twice(int n)
{
    return 2 * n;
}

struct Rule {
    const char* name;
    int (*apply)(int);
};

int main()
{
    int x = 1;
    int y = 2;
    std::vector<int*> at;
    at.push_back(&x);
    at.push_back(nullptr);
    at[1] = &y;
    std::map<std::string, int*> named;
    named["x"] = &x;
    Rule rule{"twice", twice};
    std::cout << *at[0] + *at[1] << ' ' << *named["x"] << ' ' << rule.apply(x) << ' ' << rule.name << '\n';
    return 0;
}

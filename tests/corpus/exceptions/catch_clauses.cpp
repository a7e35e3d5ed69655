// Exceptions thrown by a function of the program's own, each taken by the first of main's catch
// clauses that names its class or a base of it: the catch line is that clause's, whichever line
// the compiler gives the code that begins the catch.
// listing: catch std::out_of_range in main, at …:30
// listing: catch std::invalid_argument in main, at …:32
// listing: catch std::runtime_error in main, at …:34
#include <iostream>
#include <stdexcept>
#include <string>

int check(int n)
{
    if (n < 0) {
        throw std::out_of_range("negative: " + std::to_string(n));
    }
    if (n == 0) {
        throw std::invalid_argument("zero");
    }
    if (n > 99) {
        throw std::runtime_error("too big");
    }
    return n;
}

int main()
{
    for (int n : {-4, 0, 120, 5}) {
        try {
            std::cout << check(n) << '\n';
        } catch (const std::out_of_range& e) {
            std::cerr << "range: " << e.what() << '\n';
        } catch (const std::logic_error& e) {
            std::cerr << "logic: " << e.what() << '\n';
        } catch (const std::exception& e) {
            std::cerr << "other: " << e.what() << '\n';
        }
    }
    return 0;
}

// Exceptions thrown by a function of the program's own, each taken by the first of main's catch
// clauses that names its class or a base of it: the catch line is that clause's, whichever line
// the compiler gives the code that begins the catch.
// listing: catch std::out_of_range in main, at …:37
// listing: catch std::invalid_argument in main, at …:39
// listing: catch std::runtime_error in main, at …:41
// The clause is the step's statement too, whatever the handler's search stopped at on its way
// (the other clauses' lines, the try's brace); a try block left without a throw makes no step
// at its closing brace, `} catch (...) {`, where nothing happens.
// listing: step 4  …:38  std::cerr << "range: " << e.what() << '\n';
// listing: step 8  …:39  } catch (const std::logic_error& e) {
// listing: step 13  …:41  } catch (const std::exception& e) {
// listing: step 18  …:34  for (int n : {-4, 0, 120, 5}) {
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

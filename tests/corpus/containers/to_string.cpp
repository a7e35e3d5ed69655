// Strings made by the library's own functions: substr, std::to_string, std::stoi's argument.
// libc++ builds std::to_string's string inside its shared library, where the trace does not
// follow: the string still begins where it is first seen, so that every string that ends began.
// listing: value of shown (std::string): "37"
// listing: destroy shown (std::string): "37"
#include <iostream>
#include <string>

int main()
{
    std::string line = "name=Ada;age=36";
    std::size_t eq = line.find('=');
    std::string key = line.substr(0, eq);
    int age = std::stoi(line.substr(line.rfind('=') + 1));
    std::string shown = std::to_string(age + 1);
    std::cout << key << ' ' << shown << ' ' << (line.find('#') == std::string::npos) << std::endl;
    return 0;
}

// A hash map: buckets of nodes, no order to rely on.
#include <iostream>
#include <string>
#include <unordered_map>

int main()
{
    std::unordered_map<std::string, int> stock;
    stock["apples"] = 3;
    stock["pears"] = 0;
    stock.emplace("plums", 12);
    stock.erase("pears");
    std::cout << "apples " << stock.at("apples") << ", size " << stock.size() << std::endl;
    return 0;
}

// An ordered map from names to ages.
#include <iostream>
#include <map>
#include <string>

int main()
{
    std::map<std::string, int> ages;
    ages["maria"] = 31;
    ages["a name long enough to need its own block"] = 7;
    // Would leave the value unchanged if "jo" were already a key.
    ages.insert({"jo", 4});
    ages.erase("maria");
    // Visits keys in sorted order, so the long name comes before "jo".
    for (const auto& entry : ages) {
        std::cout << entry.first << " is " << entry.second << std::endl;
    }
    std::cout << "has jo: " << ages.count("jo") << std::endl;
    return 0;
}

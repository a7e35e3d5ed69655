// A vector of bools keeps each one as a bit of a word in its block: its state, its room and its
// capacity count bools, and a bit set or flipped is a change of the element at its index.
// listing: allocate block …: … bytes, room for … bools in …, for flags
// listing: state of flags (…): size 10, capacity …, block … (its first storage), its bools as bits, …: [false, …]
// listing: change flags[3] (bool): false becomes true; seen in memory: a bit in a word of its block, no object …
// listing: state of flags (std::vector<bool>): size 10, capacity …, block …: [false, false, false, true, false, …]
// listing: change flags[3] (bool): true becomes false; seen in memory: a bit in a word of its block, …
// listing: change flags[9] (bool): false becomes true; seen in memory: a bit in a word of its block, …
// listing: state of flags (…): size 10, …: [true, true, true, false, true, true, true, true, true, true]
// listing: state of seen (std::vector<bool>): size 0, …, no elements
// listing: state of seen (…): size 70, capacity …: [true, false, false, true, …]; changed beyond these: [69] true
// listing: state of flags (…): size 20, …; changed beyond these: [16] true, [17] true, [18] true, [19] true
// listing: state of copy (…): size 20, capacity …, block … (its first storage), …: [true, true, true, false, …]
// listing: output line 1: flags[3] 0, copy[4] 1, seen 70, set 24…
// listing: state of flags (std::vector<bool>): size 0, capacity …, block …, no elements
#include <iostream>
#include <vector>

int main()
{
    std::vector<bool> flags(10);
    flags[3] = true;
    flags.flip();
    std::vector<bool> seen;
    for (int i = 0; i < 70; ++i) {
        seen.push_back(i % 3 == 0);
    }
    flags.resize(20, true);
    std::vector<bool> copy = flags;
    int set = 0;
    for (bool b : seen) {
        set += b;
    }
    std::cout << "flags[3] " << flags[3] << ", copy[4] " << copy[4] << ", seen " << seen.size() << ", set " << set
              << std::endl;
    flags.clear();
    return 0;
}

// A pointer into a vector's storage dangles once the vector moves its elements to a larger block,
// and a new block that takes the freed one's place is told apart from it.
// listing: construct nodes[0] (Node), copied as bytes: {0, a pointer to nodes' old storage, block 1, [0]}…
// listing: state of nodes (…): … [{0, a pointer holding the address of later[0], as it did while freed block 1 was…}]
// listing: state of nodes (std::vector<Node>): size 1, … [{0, a dangling pointer into freed block 1}]
// listing: change later[0] (Node): {0, nullptr} becomes {0, &later[0]}; seen in memory…
// listing: destroy nodes[0] (Node): {0, …freed block 1…}…
// listing: state of later (std::vector<Node>): size 1, capacity …, block 3: [{0, &later[0]}]
#include <iostream>
#include <vector>

struct Node {
    int value;
    Node* next;
};

int main()
{
    std::vector<Node> nodes(1);
    nodes[0].next = &nodes[0];
    nodes.reserve(nodes.capacity() + 1);
    std::vector<Node> later(1);
    later[0].next = &later[0];
    std::cout << nodes.size() + later.size() << '\n';
    return 0;
}

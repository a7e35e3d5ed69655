// Nodes that point at one another: a pointer member is shown by what it points at, and setting it
// is a change of the node that holds it.
// listing: construct nodes[0] (Node), …: {0, nullptr}…
// listing: change nodes[1] (Node): {2, nullptr} becomes {2, &nodes[0]}; seen in memory: no function ran for it
// listing: value of head (Node): {0, &nodes[1]}
// listing: value of head (Node): {0, nullptr}
// listing: destroy nodes[1] (Node): {2, &nodes[0]}…
#include <iostream>
#include <vector>

struct Node {
    int value;
    Node* next;
};

int main()
{
    std::vector<Node> nodes(2);
    nodes[0].value = 1;
    nodes[1].value = 2;
    nodes[1].next = &nodes[0];
    Node head{0, &nodes[1]};
    head.next = nullptr;
    std::cout << nodes[1].next->value << '\n';
    return 0;
}

// An object of the program's class passed by value is the function's parameter, built by its
// caller as the call begins and ended where each ABI ends it: named as the function names it.
// listing: construct t, print_ticket's parameter (Ticket), a copy of first: {"Alexandra Wilhelmina Montgomery", 12}
// listing: allocate block …: 32 bytes, held by t, print_ticket's parameter
// listing: destroy t, print_ticket's parameter (Ticket): {"Alexandra Wilhelmina Montgomery", 12}
// One returned by value comes first, in the place its caller gives: the parameter is still found.
// listing: construct t, renamed's parameter (Ticket), a copy of first: {"Alexandra Wilhelmina Montgomery", 12}
// Moved into the local, its string's characters are the local's from then on.
// listing: free block …: 32 bytes, held by moved
// A temporary Ticket's string, built in it, holds its characters for it.
// listing: allocate block …: … bytes, for the characters of a std::string inside a temporary Ticket
// listing: free block …: … bytes, for the characters of a std::string inside a temporary Ticket
// What an element of a by-value copy holds is that element's, not the copy's as a whole.
// listing: allocate block …: 32 bytes, held by [0] of the copy of tickets for seats
// listing: free block …: 32 bytes, held by [0] of the copy of tickets for seats
// listing: allocate block …: … bytes, for the characters of [0] of the copy of words for longest
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

struct Ticket {
    std::string holder;
    int seat;
};

void print_ticket(Ticket t)
{
    std::cout << t.holder << ' ' << t.seat << '\n';
}

Ticket renamed(Ticket t)
{
    t.seat += 100;
    return t;
}

int seats(std::vector<Ticket> all)
{
    return all[0].seat + all[1].seat;
}

std::size_t longest(std::vector<std::string> words)
{
    std::size_t most = 0;
    for (const std::string& w : words) {
        most = w.size() > most ? w.size() : most;
    }
    return most;
}

int main()
{
    Ticket first{"Alexandra Wilhelmina Montgomery", 12};
    print_ticket(first);
    Ticket moved = renamed(first);
    std::vector<Ticket> tickets{first, {"Roberta Featherstonehaugh", 3}};
    std::cout << seats(tickets) << ' ' << moved.seat << '\n';
    std::vector<std::string> words{"a word long enough for the heap", "short"};
    std::cout << longest(words) << '\n';
    return 0;
}

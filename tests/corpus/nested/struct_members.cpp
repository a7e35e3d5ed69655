// A member of an element is named as the program names it: a call on students[1].name is that
// string's, not a change of the whole Student that no function made.
// listing: assign students[1].name (std::string), from a value: "" becomes "Alan"
// listing: assign students[0].name (std::string), a copy of students[1].name: "" becomes "Alan"
// A temporary Student has no constructor to see: it begins with its first member. Its marks, made
// before the statement's own first line, are held by the element it moves into.
// listing: construct a temporary Student {"Ada", [90, 85]}, from a value; it has no constructor of its own: …
// listing: allocate block …: 8 bytes, room for 2 int, held by students[2]
// marks changed by push_back, a call of the library's that the trace does not follow: so it says,
// not that no function ran for it.
// listing: change students[1] (Student): {"Alan", []} becomes {"Alan", [3]}; seen in memory: the library's call …
// So does a local Student, made the same way.
// listing: construct best (Student), from a value: {"Grace", [99]}; it has no constructor of its own: …
#include <iostream>
#include <string>
#include <vector>

struct Student {
    std::string name;
    std::vector<int> marks;
};

int main()
{
    std::vector<Student> students(2);
    students[1].name = "Alan";
    students[0].name = students[1].name;
    students[1].marks.push_back(3);
    students.push_back({"Ada", {90, 85}});
    Student best{"Grace", {99}};
    best.name += "!";
    std::cout << students[0].name << ' ' << students[1].marks.size() << '\n';
    return 0;
}

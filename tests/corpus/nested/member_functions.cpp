// An element changed inside one of the program's own member functions: the change is read from
// memory, and the function seen running on it is named, not denied.
// listing: change accounts[0] (Account): {"Ada", 100} becomes {"Ada", 50}; seen in memory after Account::withdraw…
// A function of the program's own that takes it by reference is named too, and so is one that takes
// it by a pointer.
// listing: change accounts[1] (Account): …; seen in memory after settle, Account::withdraw and Account::close…
// listing: change accounts[0] (Account): …; seen in memory after empty, Account::close and Account::withdraw…
#include <iostream>
#include <string>
#include <vector>

class Account {
public:
    Account(std::string owner, int balance) : owner_(std::move(owner)), balance_(balance) {}
    void withdraw(int amount) { balance_ -= amount; }
    void close() { balance_ = 0; }
    int balance() const { return balance_; }

private:
    std::string owner_;
    int balance_;
};

void settle(Account& account)
{
    account.withdraw(1);
    account.close();
}

void empty(int times, Account* account)
{
    account->close();
    account->withdraw(times * 0);
}

int main()
{
    std::vector<Account> accounts;
    accounts.reserve(2);
    accounts.emplace_back("Ada", 100);
    accounts.emplace_back("Bob", 5);
    accounts[0].withdraw(50);
    settle(accounts[1]);
    empty(2, &accounts[0]);
    std::cout << accounts[0].balance() << ' ' << accounts[1].balance() << '\n';
    return 0;
}

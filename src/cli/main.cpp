#include <cstdio>

int main() {
    std::fprintf(stderr, "vellumark-cli: no commands yet\n");
    return 2;
}

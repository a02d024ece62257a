// The unit that precompiles a shared header: the project's targets reuse it.
int main() { return 0; }

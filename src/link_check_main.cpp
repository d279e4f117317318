// The program of the layer link checks (src/CMakeLists.txt): it only has to
// link.
int main() { return 0; }

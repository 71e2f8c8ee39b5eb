// The program of a layer's link check (CMakeLists.txt, layer-link-*): it runs nothing; what
// matters is that the whole layer links with only the layers below it.
int main() { return 0; }

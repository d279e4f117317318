// Linked into qvdump only when it is one static program. ICU loads its
// optional plugins with dlopen; a static program cannot load a shared object
// soundly (the object would bring a second C library), so ICU's calls are
// sent here (ld --wrap) and refused: ICU goes on without plugins, and the
// link does not warn of the C library's static dlopen.
extern "C" {

void* __wrap_dlopen(const char*, int) { return nullptr; }
void* __wrap_dlsym(void*, const char*) { return nullptr; }
int __wrap_dlclose(void*) { return -1; }

}  // extern "C"

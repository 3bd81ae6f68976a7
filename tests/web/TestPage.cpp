// A page of forms that uses every control kind, for the browser tests.
int main() {
  return 0;
}

import sys

from parakeet_convert.cli import main

sys.exit(main())

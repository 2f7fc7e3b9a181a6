# Makes the web page's site, run as cmake -P with SITE (the folder), FILES
# (copied as they are), ICON and ICON_128 (the icons) and WORKER (the service
# worker, whose cache is named after the contents of the other files, so that
# a visitor gets all of a new build or none of it).
file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE})
foreach(file ${FILES})
  file(COPY ${file} DESTINATION ${SITE})
endforeach()
file(COPY_FILE ${ICON} ${SITE}/icon.png)
file(COPY_FILE ${ICON_128} ${SITE}/icon-128.png)
file(GLOB made ${SITE}/*)
list(SORT made)
set(sums "")
foreach(file ${made})
  file(SHA256 ${file} sum)
  string(APPEND sums ${sum})
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 version)
file(READ ${WORKER} worker)
string(REPLACE "@VERSION@" "ormit-demo-${version}" worker "${worker}")
file(WRITE ${SITE}/service-worker.js "${worker}")
